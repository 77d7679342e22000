// Turns dynamic logging on and collects every record the library writes while the object
// lives; the switch is off again afterwards.
#ifndef GANTRY_TESTS_SUPPORT_LOGCAPTURE_H
#define GANTRY_TESTS_SUPPORT_LOGCAPTURE_H

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Logging/Logging.h"
#include "TempHome.h"

class LogCapture {
public:
    LogCapture() {
        g_GlobalLogger.Subscribe(&stream, LOG_INFO);
        g_bTurnOnDynamicLog = true;
    }
    ~LogCapture() {
        g_bTurnOnDynamicLog = false;
        g_GlobalLogger.UnSubscribe(&stream);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The Text field of every record of the level, in order.
    std::vector<std::string> Texts(ZoLogType level) const { return Fields(level, false); }
    // The SrcFile field ("file#line") of every record of the level, in order.
    std::vector<std::string> Sources(ZoLogType level) const { return Fields(level, true); }
    std::string All() const { return stream.str(); }

private:
    std::vector<std::string> Fields(ZoLogType level, bool source) const {
        static const char* const kTags[] = {"INFO:   ", "WARNING:", "ERROR:  "};
        std::vector<std::string> fields;
        std::istringstream lines(stream.str());
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, 8, kTags[level]) != 0) continue;
            const std::string open = "Text = '";
            const std::string close = "'; SrcFile = '";
            const size_t from = line.find(open);
            const size_t to = line.rfind(close);
            if (from == std::string::npos || to == std::string::npos || to < from + open.size()) continue;
            if (!source) {
                fields.push_back(line.substr(from + open.size(), to - from - open.size()));
                continue;
            }
            const size_t start = to + close.size();
            const size_t end = line.find('\'', start);
            fields.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        }
        return fields;
    }

    std::ostringstream stream;
};

// A capture with the home folder pointed into a temporary folder first, so that no log file
// the library opens can land outside it; the home is restored only after the capture ends.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& label) : home(label) {}
    std::string All() const { return capture.All(); }

private:
    TempHome home;
    LogCapture capture;
};

// A fixture's capture: CaptureLog turns dynamic logging on and collects every record (the home
// folder pointing into a temporary folder, so that no log file lands elsewhere) until the
// fixture's tear-down ends it and turns dynamic logging off, whoever turned it on.
class FixtureLog {
protected:
    void CaptureLog() { captured = std::make_unique<CapturedLog>("log"); }
    std::string LogText() const { return captured ? captured->All() : std::string(); }
    void EndLogCapture() {
        captured.reset();
        g_bTurnOnDynamicLog = false;
    }

private:
    std::unique_ptr<CapturedLog> captured;
};

#endif
