#pragma once
// Every instruction class.

#include "instructions/ArithmeticInstructions.h"
#include "instructions/ControlInstructions.h"
#include "instructions/GraphicsStateInstructions.h"
#include "instructions/PointInstructions.h"
#include "instructions/StorageInstructions.h"
#include "instructions/PushInstructions.h"
#include "instructions/UnknownInstruction.h"
