#pragma once

#include <QByteArray>

// The historical-prices CSV endpoint: the query of
// "/table.csv?s=SYM&a=MM&b=DD&c=YYYY&d=MM&e=DD&f=YYYY&g=d|w|m&ignore=.csv"
// answered from the histories compiled into this library.
//
// The months a and d count from 0 (a=01 is February), as the old service
// read them; a month of 12 and a day past the month's end roll over into the
// next month or year. Symbols are matched without regard to case:
// AAPL, MSFT, SPY and ^GSPC.
//
// Rows within [start, end], newest first, header
// "Date,Open,High,Low,Close,Volume,Adj Close", LF line ends. g=w and g=m
// fold the rows of each week (Monday to Sunday) or calendar month into one:
// the date and open of its first trading day, the highest high, the lowest
// low, the close and adjusted close of its last trading day, and the average
// daily volume rounded to a whole number.
struct PriceHistoryReply
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

PriceHistoryReply priceHistoryReply(const QByteArray &query);

// The small HTML page of a 404; its second line holds no comma.
QByteArray notFoundPage(const QByteArray &reason);
