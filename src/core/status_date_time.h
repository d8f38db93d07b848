// The "MM/DD/YYYY hh:mm:ss" local-time text of the last-copied, -buffered,
// -played and -recorded status texts.
#pragma once

#include <ctime>
#include <string>

std::string StatusDateTimeText(std::time_t t);
