#pragma once

#include <QByteArray>
#include <QString>

// A made-up picture for a seed user: a symmetric five-by-five pattern in a colour of its
// own, both drawn from the user's name, so every user looks different and always the same.
class UserPictureArt
{
public:
    static constexpr int SIDE = 128;

    UserPictureArt() = delete;

    // The picture as PNG bytes.
    static QByteArray png(const QString& name);
};
