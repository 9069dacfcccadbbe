/*
 * Builds the one-button list from the label the alert interface defines.
 */
#include "ListCollectionHelper.h"

#include "shared/interfaces/IAlertPresenter.h"

QStringList ListCollectionHelper::okButton()
{
    return {AlertRequest::OK_BUTTON};
}
