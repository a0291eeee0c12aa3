#pragma once

#include <QString>

// Where the outside services live, each "host" or "host:port". The values
// start as the build settings; tests point them at loopback stand-ins.
struct ServiceHosts
{
    QString finance;      // price-history CSV, HTTPS
    QString chart;        // chart images, HTTP
    QString maker;        // notices and product page, HTTP
    QString financeWeb;   // historical-prices page, HTTP
    QString financeCaFile; // extra CA (PEM) trusted for the finance host; may be empty
};

ServiceHosts &Hosts();
