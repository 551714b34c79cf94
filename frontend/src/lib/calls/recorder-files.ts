// The call recorder's formats, files and numbers: which type the webview can
// record, where the files go, how a saved recording is named, the manifest
// that lets a recording survive a crash, and the painted frame's layout.
import { CALL_ID } from './calls-api';

export const AUDIO_TYPES = ['audio/mp4', 'audio/webm;codecs=opus', 'audio/webm'];
export const VIDEO_TYPES = [
	'video/mp4;codecs=avc1,mp4a.40.2',
	'video/mp4',
	'video/webm;codecs=vp8,opus',
	'video/webm'
];

/** The first type the webview can record; "" leaves the choice to it. */
export const pickType = (types: readonly string[], supported: (type: string) => boolean): string =>
	types.find((t) => supported(t)) ?? '';

/** "calls/<call id or "call">-<start ms>": the base of one recording's files. */
export function recordingBase(callId: string, startedAt: number): string {
	return `calls/${CALL_ID.test(callId) ? callId : 'call'}-${startedAt}`;
}

export const audioExtension = (type: string): string =>
	type.startsWith('audio/mp4') ? 'm4a' : type.startsWith('audio/ogg') ? 'ogg' : 'webm';
export const videoExtension = (type: string): string =>
	type.startsWith('video/mp4') ? 'mp4' : 'webm';

/** The upload type: the recorded type without its parameters. */
export const plainType = (type: string, fallback: string): string =>
	type.split(';')[0]?.trim() || fallback;

export interface Manifest {
	callId: string;
	company: string;
	title: string;
	startedAt: number;
	audioType: string;
	videoType: string;
	audio: string;
	video: string | null;
}

export const MANIFEST_PATH = /^calls\/[A-Za-z0-9_-]{1,120}\.json$/;

/** The manifests among the names of the folder "calls", as paths, in name order. */
export const recoveryManifests = (names: string[]): string[] =>
	names
		.map((name) => `calls/${name}`)
		.filter((path) => MANIFEST_PATH.test(path))
		.sort();

/**
 * A recovery manifest's record, or null when it does not parse or names files
 * other than its own: the audio and video must be files of its own base, so a
 * changed manifest can never make the recorder read, upload or delete anything
 * else.
 */
export function parseManifest(path: string, text: string): Manifest | null {
	if (!MANIFEST_PATH.test(path)) return null;
	let raw: Record<string, unknown>;
	try {
		raw = JSON.parse(text) as Record<string, unknown>;
	} catch {
		return null;
	}
	if (!raw || typeof raw !== 'object') return null;
	const base = path.slice(0, -'.json'.length);
	const str = (v: unknown) => (typeof v === 'string' ? v : '');
	const audio = str(raw.audio);
	const video = raw.video === null || raw.video === undefined ? null : str(raw.video);
	const own = (file: string, kind: 'audio' | 'video') =>
		kind === 'audio'
			? /^\.audio\.(m4a|ogg|webm)$/.test(file.slice(base.length)) && file.startsWith(base)
			: /^\.(mp4|webm)$/.test(file.slice(base.length)) && file.startsWith(base);
	if (audio !== '' && !own(audio, 'audio')) return null;
	if (video !== null && !own(video, 'video')) return null;
	const startedAt = typeof raw.startedAt === 'number' ? raw.startedAt : 0;
	return {
		callId: str(raw.callId),
		company: str(raw.company),
		title: str(raw.title),
		startedAt,
		audioType: str(raw.audioType),
		videoType: str(raw.videoType),
		audio,
		video
	};
}

/** "mm:ss", or "h:mm:ss" from one hour on. */
export function formatDuration(ms: number): string {
	const s = Math.max(0, Math.floor(ms / 1000));
	const two = (n: number) => String(n).padStart(2, '0');
	const h = Math.floor(s / 3600);
	const rest = `${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
	return h > 0 ? `${h}:${rest}` : rest;
}

/** The subject as a file name part: no slashes or control characters, at most 120. */
export function cleanSubject(subject: string, fallback: string): string {
	// eslint-disable-next-line no-control-regex
	const clean = subject
		.replace(/[\\/\u0000-\u001f\u007f]/g, ' ')
		.replace(/\s+/g, ' ')
		.trim();
	return clean.slice(0, 120).trim() || fallback;
}

function fileName(
	subject: string,
	startedAt: number,
	extension: string,
	fallback: string,
	language: 'it' | 'en'
): string {
	const at = new Date(startedAt);
	const day = new Intl.DateTimeFormat(language, {
		day: 'numeric',
		month: 'short',
		year: 'numeric'
	})
		.format(at)
		.replace(/\.$/, '');
	const time = `${at.getHours()}.${String(at.getMinutes()).padStart(2, '0')}`;
	return `${cleanSubject(subject, fallback)} – ${day} ${time}.${extension}`;
}

export const videoFileName = (
	subject: string,
	startedAt: number,
	type: string,
	fallback: string,
	language: 'it' | 'en'
) => fileName(subject, startedAt, videoExtension(type), fallback, language);

export const audioFileName = (
	subject: string,
	startedAt: number,
	type: string,
	fallback: string,
	language: 'it' | 'en'
) => fileName(subject, startedAt, audioExtension(type), fallback, language);

export interface Rect {
	x: number;
	y: number;
	w: number;
	h: number;
}

export const FRAME_WIDTH = 1280;
export const FRAME_HEIGHT = 720;
const W = FRAME_WIDTH;
const H = FRAME_HEIGHT;
const GAP = 12;

/** Where the painted frame puts the screen (if any) and each tile. */
export function frameLayout(
	tiles: number,
	screen: boolean
): { screen: Rect | null; tiles: Rect[] } {
	const n = Math.max(1, tiles);
	if (screen) {
		const h = Math.min(150, (H - GAP * (n + 1)) / n);
		return {
			screen: { x: GAP, y: GAP, w: 984, h: 696 },
			tiles: Array.from({ length: tiles }, (_, i) => ({
				x: 1008,
				y: GAP + i * (h + GAP),
				w: 260,
				h
			}))
		};
	}
	const columns = n <= 1 ? 1 : 2;
	const rows = Math.ceil(n / columns);
	const w = (W - GAP * (columns + 1)) / columns;
	const h = (H - GAP * (rows + 1)) / rows;
	return {
		screen: null,
		tiles: Array.from({ length: tiles }, (_, i) => ({
			x: GAP + (i % columns) * (w + GAP),
			y: GAP + Math.floor(i / columns) * (h + GAP),
			w,
			h
		}))
	};
}
