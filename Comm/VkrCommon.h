#pragma once
// The common helper unit that every program compiles. It is large, so it is
// kept in several files by topic; this header brings them all in.

#include "Comm/VkrCommonErrors.h"
#include "Comm/VkrCommonIds.h"
#include "Comm/VkrCommonText.h"
#include "Comm/VkrCommonDates.h"
#include "Comm/VkrCommonLists.h"
#include "Comm/VkrCommonCard.h"
#include "Comm/VkrCommonFiles.h"
#include "Comm/VkrCommonExec.h"
#include "Comm/VkrCommonOs.h"
#include "Comm/VkrCommonReturnFields.h"
