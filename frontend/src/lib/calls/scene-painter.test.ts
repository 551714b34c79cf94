import { describe, expect, it } from 'vitest';
import { labelText, paintScene, placeVideo, type Painter } from './scene-painter';

function recorder() {
	const calls: string[] = [];
	const p: Painter = {
		fillStyle: '',
		font: '',
		textAlign: '',
		textBaseline: '',
		fillRect: (x, y, w, h) => void calls.push(`fill ${p.fillStyle} ${x},${y},${w},${h}`),
		beginPath: () => undefined,
		arc: (x, y, r) => void calls.push(`circle ${x},${y},${r}`),
		fill: () => undefined,
		rect: () => undefined,
		save: () => undefined,
		restore: () => undefined,
		clip: () => undefined,
		drawImage: (_i, ...box) => void calls.push(`video ${box.map((n) => +n.toFixed(2)).join(',')}`),
		fillText: (t, x, y) => void calls.push(`text ${t} ${x},${y}`),
		measureText: (t) => ({ width: t.length * 10 })
	};
	return { p, calls };
}

const stream = (id: string) => ({ id }) as unknown as MediaStream;

describe('painting a frame', () => {
	it('paints four tiles beside a shared screen, video where there is one, initials elsewhere', () => {
		const { p, calls } = recorder();
		const kept: Set<MediaStream>[] = [];
		const cam = stream('cam');
		const screen = stream('screen');
		paintScene(
			p,
			{
				tiles: [
					{ key: 'me', name: 'You', stream: cam, video: true },
					{ key: 'a', name: 'Anna Rossi', stream: stream('off'), video: false },
					{ key: 'b', name: 'bruno', stream: null, video: false },
					{ key: 'c', name: '', stream: null, video: false }
				],
				screen: { name: "Anna's screen", stream: screen }
			},
			{
				of: (s) =>
					s === screen
						? { videoWidth: 1920, videoHeight: 1080 }
						: { videoWidth: 640, videoHeight: 480 },
				keepOnly: (s) => void kept.push(s)
			}
		);
		expect(calls[0]).toBe('fill #0a0a0a 0,0,1280,720');
		const tiles = calls.filter((c) => c.startsWith('fill #1c1c1c'));
		expect(tiles).toEqual([
			'fill #1c1c1c 12,12,984,696',
			'fill #1c1c1c 1008,12,260,150',
			'fill #1c1c1c 1008,174,260,150',
			'fill #1c1c1c 1008,336,260,150',
			'fill #1c1c1c 1008,498,260,150'
		]);
		// The screen fitted whole, the camera filling its tile.
		expect(calls.filter((c) => c.startsWith('video'))).toEqual([
			'video 12,83.25,984,553.5',
			'video 1008,-10.5,260,195'
		]);
		expect(calls).toContain('text AR 1138,249');
		expect(calls.some((c) => c.startsWith('text ? '))).toBe(true);
		expect(calls).toContain('text B 1138,411');
		// Only the streams painted as video are kept.
		expect([...kept[0]!].map((s) => (s as unknown as { id: string }).id).sort()).toEqual([
			'cam',
			'screen'
		]);
	});

	it('draws a name box 16 px wider than the name, 36 px above the bottom', () => {
		const { p, calls } = recorder();
		paintScene(
			p,
			{ tiles: [{ key: 'me', name: 'Marta', stream: null, video: false }], screen: null },
			{
				of: () => ({ videoWidth: 0, videoHeight: 0 }),
				keepOnly: () => undefined
			}
		);
		expect(calls).toContain('fill rgba(0,0,0,0.6) 20,672,66,28');
		expect(calls).toContain('text Marta 28,692');
		expect(calls).toContain('circle 640,360,116');
	});

	it.each([
		['x'.repeat(40), 'x'.repeat(40)],
		['x'.repeat(41), `${'x'.repeat(39)}…`]
	])('labels %s', (name, label) => expect(labelText(name)).toBe(label));

	it('fits or fills a video in its box', () => {
		expect(placeVideo({ x: 0, y: 0, w: 100, h: 100 }, 200, 100, true)).toEqual({
			x: 0,
			y: 25,
			w: 100,
			h: 50
		});
		expect(placeVideo({ x: 0, y: 0, w: 100, h: 100 }, 200, 100, false)).toEqual({
			x: -50,
			y: 0,
			w: 200,
			h: 100
		});
	});
});
