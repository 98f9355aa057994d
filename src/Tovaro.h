// Every installed header of the engine, layer by layer in the order they build on each other.
// Including this one file is the quickest start; a program that cares about build times
// includes only the headers of the classes it uses (<tovaro/<layer>/<File>.h>).
#pragma once

#include <tovaro/base/Assert.h>
#include <tovaro/base/AxisBox.h>
#include <tovaro/base/Classes.h>
#include <tovaro/base/CubicSpline.h>
#include <tovaro/base/Events.h>
#include <tovaro/base/Exceptions.h>
#include <tovaro/base/FloatingPoint.h>
#include <tovaro/base/InPlace.h>
#include <tovaro/base/MatrixGeometry.h>
#include <tovaro/base/PackedSingles.h>
#include <tovaro/base/PersistentClasses.h>
#include <tovaro/base/Polynomials.h>
#include <tovaro/base/Quaternion.h>
#include <tovaro/base/RayTests.h>
#include <tovaro/base/Streams.h>
#include <tovaro/base/TextEncoding.h>
#include <tovaro/base/VectorGeometry.h>
#include <tovaro/base/VectorLists.h>
#include <tovaro/base/VectorTypes.h>
#include <tovaro/base/Version.h>
#include <tovaro/base/XCollection.h>

#include <tovaro/component/Collection.h>
#include <tovaro/component/Component.h>
#include <tovaro/component/DescriptionReader.h>
#include <tovaro/component/DescriptionSyntax.h>
#include <tovaro/component/DescriptionValues.h>
#include <tovaro/component/DescriptionWriter.h>
#include <tovaro/component/Dialogs.h>
#include <tovaro/component/Filer.h>
#include <tovaro/component/Methods.h>
#include <tovaro/component/Properties.h>
#include <tovaro/component/Set.h>

#include <tovaro/gl/GLBinding.h>
#include <tovaro/gl/GLConstants.h>
#include <tovaro/gl/GLContext.h>
#include <tovaro/gl/GLContextHandles.h>
#include <tovaro/gl/GLContextManager.h>
#include <tovaro/gl/GLCrossPlatform.h>
#include <tovaro/gl/GLExtensions.h>
#include <tovaro/gl/GLTypes.h>
#include <tovaro/gl/TexCoordRouting.h>

#include <tovaro/core/GLCoordinates.h>
#include <tovaro/core/GLLimits.h>
#include <tovaro/core/GLMisc.h>
#include <tovaro/core/GLNodes.h>
#include <tovaro/core/GLStateCache.h>
#include <tovaro/core/GLUpdateAbleObject.h>
#include <tovaro/core/RenderContextInfo.h>

#include <tovaro/materials/GLBitmap32.h>
#include <tovaro/materials/GLColor.h>
#include <tovaro/materials/GLFaceProperties.h>
#include <tovaro/materials/GLLibMaterial.h>
#include <tovaro/materials/GLMaterial.h>
#include <tovaro/materials/GLMaterialLibrary.h>
#include <tovaro/materials/GLShader.h>
#include <tovaro/materials/GLTexture.h>
#include <tovaro/materials/GLTextureImage.h>
#include <tovaro/materials/Picture.h>
#include <tovaro/materials/PictureCodecs.h>

#include <tovaro/scene/DirectOpenGL.h>
#include <tovaro/scene/FrameErrorFilter.h>
#include <tovaro/scene/FrameRateMeter.h>
#include <tovaro/scene/GLBaseSceneObject.h>
#include <tovaro/scene/GLBehaviours.h>
#include <tovaro/scene/GLCamera.h>
#include <tovaro/scene/GLFogEnvironment.h>
#include <tovaro/scene/GLLightSource.h>
#include <tovaro/scene/GLNonVisualViewer.h>
#include <tovaro/scene/GLProxyObject.h>
#include <tovaro/scene/GLScene.h>
#include <tovaro/scene/GLSceneBuffer.h>
#include <tovaro/scene/GLSceneObject.h>
#include <tovaro/scene/GLSharedLists.h>
#include <tovaro/scene/SceneDocument.h>
#include <tovaro/scene/TransformationProperties.h>

#include <tovaro/objects/ArrowLine.h>
#include <tovaro/objects/Cube.h>
#include <tovaro/objects/Cylinder.h>
#include <tovaro/objects/Disk.h>
#include <tovaro/objects/Dodecahedron.h>
#include <tovaro/objects/Frustrum.h>
#include <tovaro/objects/GeometryKey.h>
#include <tovaro/objects/Lines.h>
#include <tovaro/objects/ObjectClasses.h>
#include <tovaro/objects/PackedSingles.h>
#include <tovaro/objects/Plane.h>
#include <tovaro/objects/Polygon.h>
#include <tovaro/objects/QuadricObject.h>
#include <tovaro/objects/Sphere.h>
#include <tovaro/objects/StoreIfChanged.h>
#include <tovaro/objects/Teapot.h>
#include <tovaro/objects/Torus.h>

#include <tovaro/meshes/MeshBVH.h>
#include <tovaro/meshes/MeshData.h>
#include <tovaro/meshes/MeshImport.h>
#include <tovaro/meshes/MeshObject.h>
#include <tovaro/meshes/MeshRegistry.h>

#include <tovaro/platform/Application.h>
#include <tovaro/platform/Controls.h>
#include <tovaro/platform/Cursors.h>
#include <tovaro/platform/EGLRenderingContext.h>
#include <tovaro/platform/Forms.h>
#include <tovaro/platform/GLFullScreenViewer.h>
#include <tovaro/platform/GLPlatform.h>
#include <tovaro/platform/GLSceneViewer.h>
#include <tovaro/platform/GLScreen.h>
#include <tovaro/platform/GLXContext.h>
#include <tovaro/platform/InputTranslation.h>
#include <tovaro/platform/IntAttributeList.h>
#include <tovaro/platform/MessageQueue.h>
#include <tovaro/platform/MessageWindow.h>
#include <tovaro/platform/SwapControl.h>
#include <tovaro/platform/Timer.h>
#include <tovaro/platform/X11Display.h>
