#pragma once
// The data-entry control framework: a panel bound to one dataset and the
// bound controls inside it. The panel drives its controls through panel
// messages (show the record, write it back, clear, collect query values,
// check, redisplay state), runs the record operations in a fixed order of
// checks and events, and reports failing field checks.
//
// Texts are Big5 bytes; widgets convert at their edges.
//
// This header gathers the pieces of the framework, one control or topic a
// file.

#include "components/kdb/KDBCtrlBase.h"
#include "components/kdb/KDBCtrlButtons.h"
#include "components/kdb/KDBCtrlCaption.h"
#include "components/kdb/KDBCtrlChoice.h"
#include "components/kdb/KDBCtrlCode.h"
#include "components/kdb/KDBCtrlDate.h"
#include "components/kdb/KDBCtrlEdit.h"
#include "components/kdb/KDBCtrlGrid.h"
#include "components/kdb/KDBCtrlPanel.h"
#include "components/kdb/KDBCtrlWarning.h"
