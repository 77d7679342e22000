// Everything an effect or host needs to use the library.
#ifndef GANTRY_GANTRY_H
#define GANTRY_GANTRY_H

#include "ARBHelperFields.h"
#include "ContextManager.h"
#include "ExportedFunctions.h"
#include "GLContext.h"
#include "Guid.h"
#include "Identities.h"
#include "IGLBuffer.h"
#include "IGlobalLogger.h"
#include "IGLQueryObject.h"
#include "IGLShader.h"
#include "IGLTexture.h"
#include "Records.h"
#include "ResourceManager.h"
#include "Unknown.h"

#endif
