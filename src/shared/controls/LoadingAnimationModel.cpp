/*
 * Mirrors the static screen dimmer for QML: each getter asks it directly, and its changed signal
 * is forwarded so that bindings read again.
 */
#include "LoadingAnimationModel.h"

#include "shared/utils/LoadingAnimation.h"

#include <QQmlEngine>

LoadingAnimationModel::LoadingAnimationModel()
{
    connect(LoadingAnimation::instance(), &LoadingAnimation::changed, this,
            &LoadingAnimationModel::changed);
}

LoadingAnimationModel* LoadingAnimationModel::create(QQmlEngine*, QJSEngine*)
{
    static LoadingAnimationModel* one = new LoadingAnimationModel;
    // The static pointer keeps naming this object, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

bool LoadingAnimationModel::dimmed() const
{
    return LoadingAnimation::isDimmed();
}

QString LoadingAnimationModel::message() const
{
    return LoadingAnimation::message();
}

bool LoadingAnimationModel::hasMessageLabel() const
{
    return LoadingAnimation::hasMessageLabel();
}

QString LoadingAnimationModel::labelStyleName() const
{
    return LoadingAnimation::messageLabelStyleName();
}
