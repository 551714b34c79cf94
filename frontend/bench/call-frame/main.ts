// One frame of a call recording, painted as the recorder paints it: four
// tiles (three cameras and one person without video) beside a shared screen,
// on the recorder's 1280 × 720 canvas. The streams come from animated
// canvases, so every frame draws fresh video. `__ready` settles once every
// video has a picture; `__paint(n)` paints n frames and answers, for each, the
// time of the painter's call and that time plus a one-pixel read, which waits
// for the canvas to be drawn for real.
import '../page.css';
import { FRAME_HEIGHT, FRAME_WIDTH } from '$lib/calls/recorder-files';
import { videoFrameSources } from '$lib/calls/frame-sources';
import { paintScene, type Painter, type Scene } from '$lib/calls/scene-painter';

function movingStream(width: number, height: number, hue: number): MediaStream {
	const canvas = document.createElement('canvas');
	canvas.width = width;
	canvas.height = height;
	const g = canvas.getContext('2d')!;
	let t = 0;
	const draw = () => {
		g.fillStyle = `hsl(${(hue + t) % 360}, 55%, 35%)`;
		g.fillRect(0, 0, width, height);
		g.fillStyle = '#fff';
		g.fillRect((t * 9) % width, height / 3, width / 5, height / 3);
		t += 1;
		requestAnimationFrame(draw);
	};
	draw();
	return canvas.captureStream(30);
}

// The recorder's own video element per stream.
const sources = videoFrameSources();

const camera = (w: number, h: number, hue: number) => movingStream(w, h, hue);
const scene: Scene = {
	tiles: [
		{ key: 'me', name: 'You', stream: camera(1280, 720, 0), video: true },
		{ key: 'a', name: 'Anna Rossi', stream: camera(640, 480, 90), video: true },
		{ key: 'b', name: 'Bruno Bianchi', stream: null, video: false },
		{ key: 'c', name: 'Carla Verdi di Lungonome e Cognomelungo', stream: camera(1280, 720, 200), video: true }
	],
	screen: { name: "Anna Rossi's screen", stream: movingStream(1920, 1080, 300) }
};

const frame = document.createElement('canvas');
frame.width = FRAME_WIDTH;
frame.height = FRAME_HEIGHT;
const painter = frame.getContext('2d')!;

const w = window as unknown as {
	__ready: Promise<void>;
	__paint: (n: number) => { call: number; drawn: number }[];
};
w.__ready = (async () => {
	paintScene(painter as unknown as Painter, scene, sources);
	const streams = [...scene.tiles.map((tile) => tile.stream), scene.screen?.stream];
	while (streams.some((stream) => stream && sources.of(stream).videoWidth === 0))
		await new Promise((r) => setTimeout(r, 20));
})();
w.__paint = (n) => {
	const times: { call: number; drawn: number }[] = [];
	for (let i = 0; i < n; i += 1) {
		const start = performance.now();
		paintScene(painter as unknown as Painter, scene, sources);
		const called = performance.now();
		painter.getImageData(0, 0, 1, 1);
		times.push({ call: called - start, drawn: performance.now() - start });
	}
	return times;
};
