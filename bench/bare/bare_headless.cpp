// The floor a headless run is weighed against: a program that links SDL2,
// SDL2_ttf and Bullet, as the game does, and calls into each once.
#include <SDL.h>
#include <SDL_ttf.h>
#include <btBulletDynamicsCommon.h>

int main(int, char**) {
    SDL_Init(0);
    TTF_Init();
    btSphereShape shape(0.5f);
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &shape));
    const int ok = body.getCollisionShape() == &shape && TTF_WasInit() ? 0 : 1;
    TTF_Quit();
    SDL_Quit();
    return ok;
}
