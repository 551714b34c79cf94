// Where the recorder's painter reads each stream's current picture from: a
// video element per stream, kept off the page.
import type { FrameSource } from './scene-painter';

/** One hidden, muted video element per painted stream. */
export function videoFrameSources() {
	const elements = new Map<MediaStream, HTMLVideoElement>();
	const release = (stream: MediaStream) => {
		const element = elements.get(stream);
		if (element) element.srcObject = null;
		elements.delete(stream);
	};
	return {
		of(stream: MediaStream): FrameSource {
			let element = elements.get(stream);
			if (!element) {
				element = document.createElement('video');
				element.muted = true;
				element.playsInline = true;
				element.srcObject = stream;
				void element.play().catch(() => undefined);
				elements.set(stream, element);
			}
			return element;
		},
		keepOnly(streams: Set<MediaStream>) {
			for (const stream of [...elements.keys()]) if (!streams.has(stream)) release(stream);
		},
		release() {
			for (const stream of [...elements.keys()]) release(stream);
		}
	};
}
