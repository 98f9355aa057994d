/*
 * Registers two shape classes under qualified names and publishes Points, whose default matches
 * the initial value of mPoints.
 */
#include "StarShapes.h"

#include <tovaro/component/Properties.h>

TOVARO_REGISTER_COMPONENT(shapes::stars::TStar, tovaro::TComponent)
TOVARO_REGISTER_COMPONENT(::shapes::stars::TComet, shapes::stars::TStar)

TOVARO_PUBLISHED(shapes::stars::TStar) {
    props.Integer("Points", &shapes::stars::TStar::Points, &shapes::stars::TStar::SetPoints).Default(5);
}
