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

json WithTrace(const DetentState& state, const Trace& trace)
{
    json body = StateJson(state);
    body["trace"] = TraceJson(trace);
    return body;
}
}  // namespace

void LocalSession::Call(const json& request, Done done)
{
    done(Run(request));
}

SessionReply LocalSession::Run(const json& request, const SweepStep& step)
{
    const std::string op = request.value("op", "");
    Trace trace;
    if (op == "state")
        return {200, StateJson(m_session.State())};
    if (op == "handle")
        return {200, WithTrace(m_session.ChangeHandle(Field(request, "value"), &trace), trace)};
    if (op == "animation")
        return {200, WithTrace(m_session.ChangeAnimation(Field(request, "value"), &trace), trace)};
    if (op == "detent")
        return {200, WithTrace(m_session.ChangeDetent(Field(request, "position"), Field(request, "strength"), &trace),
                               trace)};
    if (op == "report")
    {
        ReportMode mode = ReportMode::AtOnce;
        if (!ParseReportMode(request.value("mode", ""), &mode))
            return {400, json{{"error", "not a report mode"}}};
        return {200, StateJson(m_session.SetReport(mode))};
    }
    if (op == "restart")
    {
        // A fresh object in place of the old one: the module's defaults.
        m_session.Close();
        std::string error;
        if (!m_session.Open(m_report, &error))
            return {502, json{{"error", error}}};
        return {200, StateJson(m_session.State())};
    }
    if (op == "curve")
        return {200, CurveJson(m_session.Curve(request.value("points", Api::kCurvePointsDefault), step))};
    return {400, json{{"error", "no request " + Quoted(json(op))}}};
}
