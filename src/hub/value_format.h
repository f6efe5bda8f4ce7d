#pragma once

#include <QString>

#include <nlohmann/json.hpp>

// How record values read as text: the string form compares a value from the hub service (JSON
// types) with one from the hub database (text or null) and shows values in the comparison text;
// the printed form shows a whole decoded answer on one line.
namespace hub {

// Text unchanged; null "None"; true/false "True"/"False"; integers in decimal; reals in their
// shortest round-trip form with a decimal point ("2.0", "0.1"), in exponent form from 1e16 up
// and below 1e-4 ("1e+16", "1e-05"). Arrays and objects read as their printed form.
QString string_form(const nlohmann::ordered_json &value);

// One line: objects as {'key': value, ...} and arrays as [value, ...], in their order; texts
// inside them in single quotes with backslashes doubled (and quotes and control characters
// escaped); other values in their string form. A text that is the whole value stays unchanged.
QString printed_form(const nlohmann::ordered_json &value);

// The real-number part of string_form on its own.
QString real_text(double value);

} // namespace hub
