/*
 * Keeps one ServiceHosts for the whole run, filled from the build settings on first use and
 * changeable in place.
 */
#include "ServiceHosts.h"

#include "BuildConfig.h"

ServiceHosts &Hosts()
{
    static ServiceHosts hosts{QStringLiteral(TAVRIN_FINANCE_HOST), QStringLiteral(TAVRIN_CHART_HOST),
                              QStringLiteral(TAVRIN_MAKER_HOST), QStringLiteral(TAVRIN_FINANCE_WEB_HOST),
                              QStringLiteral(TAVRIN_FINANCE_CA_FILE)};
    return hosts;
}
