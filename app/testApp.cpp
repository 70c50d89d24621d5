#include "testApp.h"

#include "ofAppRunner.h"
#include "ofGraphics.h"
#include "zones.h"

#include <cstdio>
#include <string>

void testApp::setup() {
    // A repeat closes the sensor first, as exit does: init frees the buffer
    // that a running worker writes into.
    kinect.close();
    kinect.init(false, true, true);
    kinect.setUseRGBCamera(false);
    kinect.setVerbose(false);
    kinect.open();
    nearMask.allocate(640, 480);
    ofSetFrameRate(10);
}

void testApp::update() {
    ofBackground(100, 100, 100);
    kinect.update();
    const float* d = kinect.getDistancePixels();
    if (d == nullptr) {
        return;  // not set up, or exited: nothing to count
    }
    unsigned char* p = nearMask.getPixels();
    if (p != nullptr && nearMask.getWidth() == 640.0f && nearMask.getHeight() == 480.0f) {
        // Copying the Depth image in first would only be overwritten, byte for
        // byte, by the pass below: what shows of the copy is the changed mark.
        // Counting in the same pass as the mask changes nothing seen either.
        nearMask.flagImageChanged();
        const zones::BandCounts c = zones::analyseFrame(d, p);
        leftCount = c.left;
        downCount = c.down;
        upCount = c.up;
        rightCount = c.right;
        return;
    }
    // A mask not allocated by setup: the copy refuses with its message, the
    // bands still count, and the mask pass never reads past the Distance image.
    leftCount = zones::countBand(d, 0);
    downCount = zones::countBand(d, 160);
    upCount = zones::countBand(d, 320);
    rightCount = zones::countBand(d, 480);
    nearMask.setFromPixels(kinect.getDepthPixels(), 640, 480);
    p = nearMask.getPixels();
    if (p != nullptr) {
        const int n = static_cast<int>(nearMask.getHeight() * nearMask.getWidth());
        zones::fillNearMask(d, p, n < 640 * 480 ? n : 640 * 480);
    }
}

void testApp::draw() {
    ofSetColor(255, 255, 0);
    nearMask.draw(0, 0, 640.0f, 480.0f);
    ofSetColor(155, 155, 255);
    const float* d = kinect.getDistancePixels();
    const float dist200 = d != nullptr ? d[200] : 0.0f;
    char line[1024];
    std::snprintf(line, sizeof line, "L %d / D %d / U %d / R %d / dist[200] %f / fps: %f", leftCount, downCount,
                  upCount, rightCount, static_cast<double>(dist200), static_cast<double>(ofGetFrameRate()));
    ofDrawBitmapString(std::string(line), 10, 270);
}

void testApp::exit() {
    kinect.close();
    kinect.clear();
}

void testApp::windowResized(int, int) {}
void testApp::keyPressed(int) {}
void testApp::mouseMoved(int, int) {}
void testApp::mouseDragged(int, int, int) {}
void testApp::mousePressed(int, int, int) {}
void testApp::mouseReleased(int, int, int) {}
