// Everything an application of the streaming layer includes.
#pragma once

#include "com/ClassTable.h"
#include "com/Runtime.h"
#include "dshow/core/Control.h"
#include "dshow/core/Errors.h"
#include "dshow/core/Guids.h"
#include "dshow/core/Interfaces.h"
#include "dshow/core/MediaTypes.h"
#include "dshow/core/SampleGrabber.h"
