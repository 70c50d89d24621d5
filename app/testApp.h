#pragma once

#include "ofBaseApp.h"
#include "ofxCvGrayscaleImage.h"
#include "ofxKinect.h"

// The four-zone presence detector: counts, per vertical band of the Kinect's
// Distance image, the 40 x 40 blocks that are mostly nearer than a metre, and
// shows the near-pixel mask with a line of counts.
class testApp : public ofBaseApp {
public:
    void setup() override;
    void update() override;
    void draw() override;
    void exit() override;

    void windowResized(int w, int h) override;
    void keyPressed(int key) override;
    void mouseMoved(int x, int y) override;
    void mouseDragged(int x, int y, int button) override;
    void mousePressed(int x, int y, int button) override;
    void mouseReleased(int x, int y, int button) override;
    using ofBaseApp::mouseReleased;

    ofxKinect kinect;
    ofxCvGrayscaleImage nearMask;

    // Near blocks per band, 0..48; no initialiser: the creator zero-fills.
    int leftCount;   // columns 0..159, L
    int downCount;   // columns 160..319, D
    int upCount;     // columns 320..479, U
    int rightCount;  // columns 480..639, R
};
