// The published transformation of a scene object, in the order stored descriptions list it:
// one run shared by every class that publishes it (the immaterial and material scene objects,
// the proxy), between whatever each class publishes before and after it.
#pragma once

#include <tovaro/component/Properties.h>
#include <tovaro/scene/GLBaseSceneObject.h>

namespace tovaro {

template <class T>
void PublishTransformation(TPropertyTableBuilder<T>& props) {
    props.Object("Direction", &T::Direction, &T::SetDirection);
    props.Float("PitchAngle", &T::PitchAngle, &T::SetPitchAngle).Stored(false);
    props.Object("Position", &T::Position, &T::SetPosition);
    props.Float("RollAngle", &T::RollAngle, &T::SetRollAngle).Stored(false);
    props.Object("Scale", &T::Scale, &T::SetScale);
    props.Boolean("ShowAxes", &T::ShowAxes, &T::SetShowAxes).Default(false);
    props.Enum("TransformationMode", &T::TransformationMode, &T::SetTransformationMode, kTransformationModeNames)
        .Default(tmLocal);
    props.Float("TurnAngle", &T::TurnAngle, &T::SetTurnAngle).Stored(false);
    props.Object("Up", &T::Up, &T::SetUp);
}

}  // namespace tovaro
