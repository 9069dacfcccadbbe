#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;

// Adds the options to the parser with "(default: ...)" after the description of each one that
// has a default value, so --help tells what a program does unless told otherwise.
void addOptionsWithDefaults(QCommandLineParser& parser, QList<QCommandLineOption> options);

// The option with "(default: text)" after its description, for defaults that are not a value
// of the option itself (a folder found at run time, "the system's").
QCommandLineOption describeDefault(QCommandLineOption option, const QString& text);
