// The mail composer's windowed half. Sending is not part of this build yet: no mail account is known.
#include "messageui/MFMailComposeViewController.h"

bool MFMailComposeViewController::canSendMail() { return false; }
