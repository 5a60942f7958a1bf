/*
 * Defines each page interface's virtual destructor out of line, all defaulted.
 */
#include "platform/html/PageHost.h"

PageExchange::~PageExchange() = default;
PageWindow::~PageWindow() = default;
PageHost::~PageHost() = default;
PageDialogs::~PageDialogs() = default;
