/*
 * Sets up the phone field with a digit mask in the layout DDD-DDD-DDDDxDDDD and fills the field's
 * own text copy with the empty prompt.
 */
#include "ui/controls/phone_edit.h"

#include "ui/controls/phone_number_text.h"

namespace
{
const char* const kPhonePrompt = "___-___-____x____";
} // namespace

CPhoneEdit2::CPhoneEdit2(QWidget* parent) : CMaskEdit2(parent)
{
    SetMask("999-999-9999x9999", kPhonePrompt, "");
    m_Model.m_strText = kPhonePrompt;
}

std::string CPhoneEdit2::Digits() const { return GetPhoneDigits(WindowText().toStdString()); }
