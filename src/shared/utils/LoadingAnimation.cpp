/*
 * Keeps the dimmer's state in one object that the static methods read and write. Dimming and
 * undimming emit changed() only on a real transition, and after the fields are set, so a directly
 * connected slot reads the new state. The label's style outlives each dimming; only reset()
 * forgets it.
 */
#include "LoadingAnimation.h"

LoadingAnimation* LoadingAnimation::instance()
{
    // Created at first use and not deleted here, so it stays valid during static destruction.
    static LoadingAnimation* one = new LoadingAnimation;
    return one;
}

void LoadingAnimation::dimScreen(const QString& message)
{
    LoadingAnimation* self = instance();
    if (self->_dimmed)
        return;
    self->_dimmed = true;
    self->_message = message;
    if (!message.isEmpty() && !self->_labelCreated) {
        self->_labelCreated = true;
        self->_messageLabelStyleName = self->_labelStyleName;
    }
    emit self->changed();
}

void LoadingAnimation::undimScreen()
{
    LoadingAnimation* self = instance();
    if (!self->_dimmed)
        return;
    self->_dimmed = false;
    self->_message.clear();
    emit self->changed();
}

bool LoadingAnimation::isDimmed()
{
    return instance()->_dimmed;
}

QString LoadingAnimation::message()
{
    return instance()->_message;
}

QString LoadingAnimation::labelStyleName()
{
    return instance()->_labelStyleName;
}

void LoadingAnimation::setLabelStyleName(const QString& styleName)
{
    instance()->_labelStyleName = styleName;
}

QString LoadingAnimation::messageLabelStyleName()
{
    return instance()->_messageLabelStyleName;
}

bool LoadingAnimation::hasMessageLabel()
{
    return instance()->_labelCreated;
}

void LoadingAnimation::reset()
{
    LoadingAnimation* self = instance();
    // Read before the fields are cleared, as it decides whether listeners are told.
    const bool wasDimmed = self->_dimmed;
    self->_dimmed = false;
    self->_message.clear();
    self->_labelStyleName.clear();
    self->_labelCreated = false;
    self->_messageLabelStyleName.clear();
    if (wasDimmed)
        emit self->changed();
}
