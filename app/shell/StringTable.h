#pragma once

#include <QString>

// The text of string resource `number`; empty when the program has no such text.
QString ResourceString(int number);
