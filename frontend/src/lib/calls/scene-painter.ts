// Paints the call's tiles (and a shared screen) into one frame of the
// recorded video: video where a stream shows it, else initials in a circle,
// and each tile's name at its bottom left.
import { initials } from './page-logic';
import { FRAME_HEIGHT, FRAME_WIDTH, frameLayout, type Rect } from './recorder-files';

export interface SceneTile {
	key: string;
	name: string;
	stream: MediaStream | null;
	video: boolean;
}

export interface Scene {
	tiles: SceneTile[];
	screen: { name: string; stream: MediaStream } | null;
}

/** The bits of a video element the painter reads. */
export interface FrameSource {
	readonly videoWidth: number;
	readonly videoHeight: number;
}

/** The 2D drawing calls the painter makes (a canvas context has them all). */
export interface Painter {
	fillStyle: unknown;
	font: string;
	textBaseline: string;
	textAlign: string;
	fillRect(x: number, y: number, w: number, h: number): void;
	beginPath(): void;
	arc(x: number, y: number, r: number, start: number, end: number): void;
	fill(): void;
	rect(x: number, y: number, w: number, h: number): void;
	save(): void;
	restore(): void;
	clip(): void;
	drawImage(image: never, dx: number, dy: number, dw: number, dh: number): void;
	fillText(text: string, x: number, y: number): void;
	measureText(text: string): { width: number };
}

/** One video element per painted stream; those no longer painted are released. */
export interface FrameSources {
	of(stream: MediaStream): FrameSource;
	keepOnly(streams: Set<MediaStream>): void;
}

const FONT = 'system-ui, sans-serif';

/** Names over 40 characters end in "…" after the 39th. */
export const labelText = (name: string): string =>
	[...name].length > 40 ? `${[...name].slice(0, 39).join('')}…` : name;

/** Where a video of w × h goes in a box: fitted whole (`contain`) or filling it. */
export function placeVideo(box: Rect, w: number, h: number, contain: boolean): Rect {
	const scale = contain ? Math.min(box.w / w, box.h / h) : Math.max(box.w / w, box.h / h);
	const dw = w * scale;
	const dh = h * scale;
	return { x: box.x + (box.w - dw) / 2, y: box.y + (box.h - dh) / 2, w: dw, h: dh };
}

function paintTile(
	p: Painter,
	box: Rect,
	name: string,
	source: FrameSource | null,
	contain: boolean
): void {
	p.fillStyle = '#1c1c1c';
	p.fillRect(box.x, box.y, box.w, box.h);
	if (source && source.videoWidth > 0 && source.videoHeight > 0) {
		const at = placeVideo(box, source.videoWidth, source.videoHeight, contain);
		p.save();
		p.beginPath();
		p.rect(box.x, box.y, box.w, box.h);
		p.clip();
		p.drawImage(source as never, at.x, at.y, at.w, at.h);
		p.restore();
	} else {
		const side = Math.min(box.w, box.h);
		p.fillStyle = '#3a3a3a';
		p.beginPath();
		p.arc(box.x + box.w / 2, box.y + box.h / 2, side / 6, 0, Math.PI * 2);
		p.fill();
		p.fillStyle = '#ffffff';
		p.font = `600 ${Math.round(side / 8)}px ${FONT}`;
		p.textAlign = 'center';
		p.textBaseline = 'middle';
		p.fillText(initials(name) || '?', box.x + box.w / 2, box.y + box.h / 2);
	}
	const label = labelText(name);
	p.font = `500 18px ${FONT}`;
	p.textAlign = 'left';
	p.textBaseline = 'alphabetic';
	const width = p.measureText(label).width;
	p.fillStyle = 'rgba(0,0,0,0.6)';
	p.fillRect(box.x + 8, box.y + box.h - 36, width + 16, 28);
	p.fillStyle = '#ffffff';
	p.fillText(label, box.x + 16, box.y + box.h - 16);
}

export function paintScene(p: Painter, scene: Scene, sources: FrameSources): void {
	p.fillStyle = '#0a0a0a';
	p.fillRect(0, 0, FRAME_WIDTH, FRAME_HEIGHT);
	const layout = frameLayout(scene.tiles.length, scene.screen !== null);
	const painted = new Set<MediaStream>();
	const sourceOf = (stream: MediaStream | null, shown: boolean) => {
		if (!stream || !shown) return null;
		painted.add(stream);
		return sources.of(stream);
	};
	if (scene.screen && layout.screen)
		paintTile(p, layout.screen, scene.screen.name, sourceOf(scene.screen.stream, true), true);
	scene.tiles.forEach((tile, i) => {
		const box = layout.tiles[i];
		if (box) paintTile(p, box, tile.name, sourceOf(tile.stream, tile.video), false);
	});
	sources.keepOnly(painted);
}
