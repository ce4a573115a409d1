#pragma once
// The services context: the one object through which look-ups, rules and
// jobs reach what the program set up at start-up — the period, the folders,
// the tax rates, the databases, the log and the user (the interaction).
//
// A program builds one context after reading its settings and keeps it to
// its end; a test builds one in its fixture. Making a context makes it the
// current one (vkr::Services()) and its interaction the active one
// (vkr::UI()); destroying it brings back the one before, so contexts nest.
// Without any, a default context with the headless interaction is current.
//
// The period, folder, rate and log members are the named globals of the
// programs (gDATAYM, gDBPath, gTax, gLogFile …) seen through the context, so
// that code naming the globals and code using the context read one value.
//
// Errors: none of its own.

#include "Comm/VkrFolders.h"
#include "Comm/VkrPeriod.h"
#include "Comm/VkrSettings.h"
#include "platform/core/Interaction.h"

#include <array>
#include <functional>
#include <optional>
#include <string>

class IValidatorLookups;

namespace vkr {

class IReturnRuleSource;

class ServicesContext {
public:
    explicit ServicesContext(IInteraction& ui);
    ~ServicesContext();
    ServicesContext(const ServicesContext&) = delete;
    ServicesContext& operator=(const ServicesContext&) = delete;

    // The user (the active interaction while this context is current).
    IInteraction& Interaction() const;

    // The filing period.
    std::string& DataYM = gDATAYM;
    std::string& ApplyYM = gApplyYM;
    std::string& SysDate = gSysDate;
    bool& ApplyByMonth = gApplyByMonth;

    // The folders (each ends in "/").
    std::string& HomePath = gHomePath;
    std::string& DBPath = gDBPath;
    std::string& LogPath = gLogPath;
    std::string& UpLoadPath = gUpLoadPath;

    // The tax rates (see gTax).
    std::array<double, 10>& Tax = gTax;

    // The databases the look-ups read: the code tables and the period tables.
    std::string CodeDatabase = "VKRCODE";
    std::string PeriodDatabase = "VKRWIN";

    // The main log. Log receives the lines the helpers write for it; empty,
    // they are appended to LogFile (nothing is written while it does not
    // exist).
    std::string& LogFile = gLogFile;
    std::function<void(const std::string& big5)> Log;

    // The look-ups of the record validators and the return rules (the data
    // module sets both when it is created; null: every check that needs one
    // fails into its guard, the statistics raise EVkrErr).
    IValidatorLookups* ValidatorLookups = nullptr;
    IReturnRuleSource* ReturnRules = nullptr;

    // Clocks and system facts; empty: the system's own.
    std::function<std::string()> Today;         // Gregorian "YYYYMMDD"
    std::function<std::string()> Clock;         // local time "YYYYMMDDHHMM"
    std::function<std::string()> OsVersionKey;  // the key of GetOSVersionV2(0)
    std::function<std::string()> DataRootOsKey; // the key GetALLUSERSPROFILEPath uses

private:
    struct Fallback {};
    explicit ServicesContext(Fallback);
    friend ServicesContext& Services();

    IInteraction* ui_;
    ServicesContext* previous_;
    std::optional<InteractionScope> scope_;
};

// The current context. Never null.
ServicesContext& Services();

} // namespace vkr
