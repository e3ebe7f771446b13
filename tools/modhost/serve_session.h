// modhost serve: the requests of the API run on one GUI object of the
// module (a DetentSession), in this process. The session child runs its
// requests through this.
#pragma once

#include <string>

#include "detent_session.h"
#include "serve_api.h"

class LocalSession : public ServeSession
{
public:
    explicit LocalSession(MakeModuleFn make) : m_session(make) {}

    // Creates and initialises the object; false, with the reason, when it
    // cannot.
    bool Open(ReportMode report, std::string* error)
    {
        m_report = report;
        return m_session.Open(report, error);
    }
    void Close() { m_session.Close(); }
    DetentState State() { return m_session.State(); }

    // Runs the request at once, in the calling thread.
    void Call(const json& request, Done done) override;
    // `step`, when given, hears where the curve's sweeps are.
    ServeAnswer Run(const json& request, const SweepStep& step = nullptr);

private:
    DetentSession m_session;
    ReportMode m_report = ReportMode::AtOnce;  // as opened, for a restart
};
