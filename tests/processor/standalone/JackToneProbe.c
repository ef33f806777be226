/* A JACK client that plays a tone burst into a reverb's two inputs, records its two outputs
 * and checks what came back: the tone passes, a tail follows after the tone has stopped (a
 * reverb, not a wire), the two channels differ in the tail, and every sample is finite and
 * within full scale.
 *   jack_tone_probe CLIENT     e.g. jack_tone_probe Lumasil
 * connects to CLIENT:in_1, CLIENT:in_2, CLIENT:out_1 and CLIENT:out_2. Exits 0 when every
 * check passes, 1 when one fails, 2 when JACK or the ports cannot be had. */
#include <jack/jack.h>

#include <math.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum
{
    channels = 2
};

static const double toneSeconds = 0.5;
static const double tailSeconds = 1.5;
static const double toneHz = 440.0;
static const float toneLevel = 0.5f;

static jack_port_t* sendPorts[channels];
static jack_port_t* returnPorts[channels];
static float* recorded[channels];
static jack_nframes_t toneFrames, totalFrames, fadeFrames;
static double rate;
static atomic_int started;
static atomic_uint position;

static int process(jack_nframes_t frames, void* unused)
{
    (void)unused;
    float* out[channels];
    const float* in[channels];
    for (int c = 0; c < channels; ++c)
    {
        out[c] = jack_port_get_buffer(sendPorts[c], frames);
        in[c] = jack_port_get_buffer(returnPorts[c], frames);
    }
    unsigned at = atomic_load(&position);
    for (jack_nframes_t i = 0; i < frames; ++i, ++at)
    {
        float s = 0.0f;
        if (atomic_load(&started) && at < toneFrames)
        {
            /* Short fades, so that the burst's edges do not click. */
            double gain = 1.0;
            if (at < fadeFrames)
                gain = (double)at / fadeFrames;
            else if (toneFrames - at < fadeFrames)
                gain = (double)(toneFrames - at) / fadeFrames;
            s = (float)(toneLevel * gain * sin(2.0 * M_PI * toneHz * at / rate));
        }
        for (int c = 0; c < channels; ++c)
        {
            out[c][i] = s;
            if (atomic_load(&started) && at < totalFrames)
                recorded[c][at] = in[c][i];
        }
    }
    if (atomic_load(&started))
        atomic_store(&position, at);
    return 0;
}

static double rms(const float* x, jack_nframes_t from, jack_nframes_t to)
{
    double sum = 0.0;
    for (jack_nframes_t i = from; i < to; ++i)
        sum += (double)x[i] * x[i];
    return to > from ? sqrt(sum / (to - from)) : 0.0;
}

static int failures;

static void expect(int ok, const char* what, double value)
{
    printf("%s %s (%g)\n", ok ? "ok    " : "FAILED", what, value);
    if (!ok)
        ++failures;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: jack_tone_probe CLIENT\n");
        return 2;
    }
    const char* target = argv[1];
    jack_status_t status;
    jack_client_t* client = jack_client_open("lumasil_probe", JackNoStartServer, &status);
    if (client == NULL)
    {
        fprintf(stderr, "jack_tone_probe: no JACK server (status 0x%x)\n", (unsigned)status);
        return 2;
    }
    rate = jack_get_sample_rate(client);
    toneFrames = (jack_nframes_t)(toneSeconds * rate);
    totalFrames = (jack_nframes_t)((toneSeconds + tailSeconds) * rate);
    fadeFrames = (jack_nframes_t)(0.005 * rate);
    for (int c = 0; c < channels; ++c)
    {
        char name[16];
        snprintf(name, sizeof name, "send_%d", c + 1);
        sendPorts[c] =
            jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        snprintf(name, sizeof name, "return_%d", c + 1);
        returnPorts[c] =
            jack_port_register(client, name, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        recorded[c] = calloc(totalFrames, sizeof(float));
        if (sendPorts[c] == NULL || returnPorts[c] == NULL || recorded[c] == NULL)
        {
            fprintf(stderr, "jack_tone_probe: cannot register ports\n");
            return 2;
        }
    }
    jack_set_process_callback(client, process, NULL);
    if (jack_activate(client) != 0)
    {
        fprintf(stderr, "jack_tone_probe: cannot activate\n");
        return 2;
    }
    for (int c = 0; c < channels; ++c)
    {
        char theirs[256];
        snprintf(theirs, sizeof theirs, "%s:in_%d", target, c + 1);
        if (jack_connect(client, jack_port_name(sendPorts[c]), theirs) != 0)
        {
            fprintf(stderr, "jack_tone_probe: cannot connect to %s\n", theirs);
            return 2;
        }
        snprintf(theirs, sizeof theirs, "%s:out_%d", target, c + 1);
        if (jack_connect(client, theirs, jack_port_name(returnPorts[c])) != 0)
        {
            fprintf(stderr, "jack_tone_probe: cannot connect from %s\n", theirs);
            return 2;
        }
    }
    atomic_store(&started, 1);

    /* The dummy driver runs in real time: wait for the burst and its tail, with a limit. */
    const struct timespec pause = {0, 20 * 1000 * 1000};
    for (int waited = 0; atomic_load(&position) < totalFrames; ++waited)
    {
        if (waited > 50 * 20)
        {
            fprintf(stderr, "jack_tone_probe: the graph stopped at frame %u of %u\n",
                    atomic_load(&position), totalFrames);
            return 2;
        }
        nanosleep(&pause, NULL);
    }
    jack_deactivate(client);
    jack_client_close(client);

    int finite = 1;
    float peak = 0.0f;
    for (int c = 0; c < channels; ++c)
        for (jack_nframes_t i = 0; i < totalFrames; ++i)
        {
            finite = finite && isfinite(recorded[c][i]);
            peak = fmaxf(peak, fabsf(recorded[c][i]));
        }
    expect(finite, "every sample is finite", finite);
    expect(peak <= 1.0f, "peak within full scale", peak);

    /* The tone through the reverb: a quarter second into the burst, past the pre-delay. */
    const jack_nframes_t during = (jack_nframes_t)(0.25 * rate);
    /* The tail: from 0.2 s after the tone stopped, well past any period of latency. */
    const jack_nframes_t tailFrom = toneFrames + (jack_nframes_t)(0.2 * rate);
    const jack_nframes_t tailTo = toneFrames + (jack_nframes_t)(0.7 * rate);
    for (int c = 0; c < channels; ++c)
    {
        char what[64];
        snprintf(what, sizeof what, "out_%d carries the tone (rms)", c + 1);
        expect(rms(recorded[c], during, toneFrames) > 0.01, what,
               rms(recorded[c], during, toneFrames));
        snprintf(what, sizeof what, "out_%d rings on after the tone (rms)", c + 1);
        expect(rms(recorded[c], tailFrom, tailTo) > 1e-3, what, rms(recorded[c], tailFrom, tailTo));
    }
    /* The same tone went into both inputs; a stereo reverb's tail differs between its outputs. */
    double difference = 0.0, level = 0.0;
    for (jack_nframes_t i = tailFrom; i < tailTo; ++i)
    {
        const double d = (double)recorded[0][i] - recorded[1][i];
        difference += d * d;
        level += (double)recorded[0][i] * recorded[0][i];
    }
    const double ratio = level > 0.0 ? sqrt(difference / level) : 0.0;
    expect(ratio > 0.05, "the two outputs' tails differ (difference to level)", ratio);

    for (int c = 0; c < channels; ++c)
        free(recorded[c]);
    return failures == 0 ? 0 : 1;
}
