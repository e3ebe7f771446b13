// modhost serve: the session's values as JSON and back. JSON has no NaN or
// infinity, so those travel as the strings "nan", "inf" and "-inf"; every
// other single-precision value travels as a number that reads back exactly.
// Here: values, states, traces and curves as JSON, a state's text written
// directly, and the checks on a request's body and fields.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "detent_session.h"

using json = nlohmann::json;

json FloatJson(float value);
json FloatsJson(const std::vector<float>& values);

// A value as a message quotes it: its JSON, cut to a readable length.
std::string Quoted(const json& value);
// One line of JSON, whatever the strings in it hold.
std::string JsonLine(const json& value);

// A pin value as the API takes it: a number within single precision's
// range, or "nan", "inf", "-inf". False, with the reason, otherwise.
bool ReadFloat(const json& body, const char* field, float* out, std::string* error);
// "a boolean", "an array", "null": what a value is, as a message says it.
std::string JsonKind(const json& value);
// A request's body; false with the reason, in this API's words, when it is
// not JSON or names a field twice.
bool ParseBody(const std::string& text, json* body, std::string* error);
// Only the named fields, so that a misspelt one is not silently ignored.
bool OnlyFields(const json& body, std::initializer_list<const char*> fields, std::string* error);

json StateJson(const DetentState& state);
json TraceJson(const Trace& trace);
// StateJson's text, with TraceJson's as its "trace" when `trace` is given,
// written as JsonLine writes them but without building the values first:
// the session child writes one for every change, and it is what the
// server's answers wait on.
std::string StateJsonText(const DetentState& state, const Trace* trace);
json CurveJson(const TransferCurve& curve);
