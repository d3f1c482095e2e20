// The window library's class foundation: components, string lists, streams.
#pragma once

#include "vcl/Component.h"
#include "vcl/StringList.h"
#include "vcl/Streams.h"
