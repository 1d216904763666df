// The UIKit layer's classes in one include, for screens that use many of them.
#pragma once

#include "UIAlertController.h"
#include "UIApplication.h"
#include "UIColor.h"
#include "UIDevice.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIPasteboard.h"
#include "UIScreen.h"
#include "UISplitViewController.h"
#include "UIStoryboard.h"
#include "UITableView.h"
#include "UIView.h"
#include "UIViewController.h"
#include "UIWindow.h"
