/*
 * Defines the interfaces' virtual destructors out of line, all defaulted.
 */
#include "app/PageHost.h"

PageExchange::~PageExchange() = default;
PageWindow::~PageWindow() = default;
PageHost::~PageHost() = default;
