/*
 * Writes defaults into option descriptions for the help text, working on copies so the caller's
 * options stay unchanged.
 */
#include "CommandLineDefaults.h"

#include <QCommandLineParser>

QCommandLineOption describeDefault(QCommandLineOption option, const QString& text)
{
    // One arg() call fills both places, so a %2 inside the description stays as text.
    option.setDescription(QStringLiteral("%1 (default: %2)").arg(option.description(), text));
    return option;
}

void addOptionsWithDefaults(QCommandLineParser& parser, QList<QCommandLineOption> options)
{
    for (QCommandLineOption& option : options)
        if (!option.defaultValues().isEmpty())
            option = describeDefault(option, option.defaultValues().join(QStringLiteral(", ")));
    parser.addOptions(options);
}
