// CPhoneEdit2: a masked field holding a telephone number laid out as
// DDD-DDD-DDDDxDDDD (area code, number, extension).
#pragma once

#include "ui/controls/mask_edit.h"

#include <string>

class CPhoneEdit2 : public CMaskEdit2
{
    Q_OBJECT
public:
    explicit CPhoneEdit2(QWidget* parent = nullptr);

    // Sets the field's own copy of its text; the shown text stays.
    void SetPhoneText(const std::string& text) { m_Model.m_strText = text; }
    // The bare digits of the shown number (see GetPhoneDigits).
    std::string Digits() const;
};
