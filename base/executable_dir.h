// The directory of the running executable, with its trailing "/". The data
// link file and the disclaimer files lie there.
#pragma once

#include <string>

const std::string& ExecutableDir();
