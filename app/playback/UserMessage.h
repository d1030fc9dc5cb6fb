#pragma once
// A message for the user, as the widget-free units hand it to their windows: the string-table
// number, its arguments, the icon and whether "Error Code: <number>" follows the text.

#include <QList>
#include <QVariant>

struct UserMessage {
    enum class Icon { Error, Warning, Question, Information };

    int number = 0;
    QList<QVariant> args;
    Icon icon = Icon::Error;
    bool appendCode = true;

    static UserMessage Error(int number, QList<QVariant> args = {}, bool appendCode = true) {
        return {number, std::move(args), Icon::Error, appendCode};
    }
    static UserMessage Warning(int number, QList<QVariant> args = {}, bool appendCode = false) {
        return {number, std::move(args), Icon::Warning, appendCode};
    }
};
