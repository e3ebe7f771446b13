// modhost serve: LocalSession's requests on its one GUI object
// (serve_session.h).
#include "serve_session.h"

namespace
{
float Field(const json& request, const char* name)
{
    float value = 0.0f;
    std::string ignored;
    ReadFloat(request, name, &value, &ignored);
    return value;
}

ServeAnswer WithTrace(const DetentState& state, const Trace& trace)
{
    return ServeAnswer::Text(StateJsonText(state, &trace));
}

ServeAnswer StateAnswer(const DetentState& state)
{
    return ServeAnswer::Text(StateJsonText(state, nullptr));
}
}  // namespace

void LocalSession::Call(const json& request, Done done)
{
    done(Run(request));
}

ServeAnswer LocalSession::Run(const json& request, const SweepStep& step)
{
    const std::string op = request.value("op", "");
    Trace trace;
    if (op == "state")
        return StateAnswer(m_session.State());
    if (op == "handle")
        return WithTrace(m_session.ChangeHandle(Field(request, "value"), &trace), trace);
    if (op == "animation")
        return WithTrace(m_session.ChangeAnimation(Field(request, "value"), &trace), trace);
    if (op == "detent")
        return WithTrace(m_session.ChangeDetent(Field(request, "position"), Field(request, "strength"), &trace), trace);
    if (op == "report")
    {
        ReportMode mode = ReportMode::AtOnce;
        if (!ParseReportMode(request.value("mode", ""), &mode))
            return ServeAnswer::Error(400, "not a report mode");
        return StateAnswer(m_session.SetReport(mode));
    }
    if (op == "restart")
    {
        // A fresh object in place of the old one: the module's defaults.
        m_session.Close();
        std::string error;
        if (!m_session.Open(m_report, &error))
            return ServeAnswer::Error(502, error);
        return StateAnswer(m_session.State());
    }
    if (op == "curve")
        return ServeAnswer::Json(CurveJson(m_session.Curve(request.value("points", Api::kCurvePointsDefault), step)));
    return ServeAnswer::Error(400, "no request " + Quoted(json(op)));
}
