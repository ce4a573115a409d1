#pragma once
// The dataset tests' scratch folder.

#include "TempFolder.h"
