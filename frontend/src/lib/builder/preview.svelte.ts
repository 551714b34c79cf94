// A project's local preview with its development server: the state of one
// project folder's run, kept for the page's life. The server may print without
// end, so lines go into a small buffer as the messages came and reach the
// screen once per frame: only the lines that are shown are ever read.
import { Channel, invoke } from '$lib/shell';
import { REQUIREMENTS_FILE, requirementsStore } from './files';
import { errorText, type RunSession } from './run-session.svelte';
import type { ProjectType } from './types';

export type PreviewStatus = 'idle' | 'installing' | 'starting' | 'running' | 'stopped' | 'error';

export const PREVIEW_TYPES: readonly ProjectType[] = [
	'astro',
	'tarnwick_astro',
	'sveltekit',
	'shopify',
	'void'
];
export const MAX_LINES = 80;

export type PreviewSession = Pick<RunSession, 'path'> & { project: { type: ProjectType } };

const nextFrame = (draw: () => void): void => {
	if (typeof requestAnimationFrame === 'function') requestAnimationFrame(draw);
	else setTimeout(draw, 16);
};

const isObject = (value: unknown): value is Record<string, unknown> =>
	typeof value === 'object' && value !== null && !Array.isArray(value);

/** Whether a message has the form the core gives an output line, its keys in byte order. */
const lineForm = (message: string): boolean =>
	message.startsWith('{"text":') && message.endsWith(',"type":"line"}');

/** The text of a line message, or null when it is not one after all. */
function lineText(message: string): string | null {
	try {
		const event: unknown = JSON.parse(message);
		return isObject(event) && event.type === 'line' && typeof event.text === 'string'
			? event.text
			: null;
	} catch {
		return null;
	}
}

export class ProjectPreview {
	readonly session: PreviewSession;
	status: PreviewStatus = $state('idle');
	url: string | null = $state(null);
	error: string | null = $state(null);
	/** The last lines, oldest first, published at most once per frame. */
	lines: readonly string[] = $state.raw([]);
	readonly active = $derived(
		this.status === 'installing' || this.status === 'starting' || this.status === 'running'
	);

	/** The line messages received, unread, trimmed back to the last ones only now and then. */
	#buffer: string[] = [];
	#drawScheduled = false;
	/** Starts are numbered; events of a start older than the newest accepted one are dropped. */
	#starts = 0;
	#accepted = 0;
	#channels = new Map<number, Channel<string>>();

	constructor(session: PreviewSession) {
		this.session = session;
	}

	/** Only some project types have a development server to preview. */
	get available(): boolean {
		return PREVIEW_TYPES.includes(this.session.project.type);
	}

	async start(): Promise<void> {
		if (this.active) return;
		const shopify = this.session.project.type === 'shopify';
		const store = shopify ? await this.#store() : null;
		// A second press may have started the run while the shop was being read.
		if (this.active) return;
		this.status = 'starting';
		this.url = null;
		this.error = null;
		this.#buffer = [];
		this.lines = [];

		const start = ++this.#starts;
		const channel = new Channel<string>((message) => {
			if (start < this.#accepted) return;
			this.#event(message, start);
		});
		this.#channels.set(start, channel);
		try {
			await invoke('preview_start', {
				path: this.session.path,
				kind: shopify ? 'shopify' : 'node',
				...(store !== null ? { store } : {}),
				events: channel
			});
		} catch (refusal) {
			this.#close(start);
			// An older run may have reported meanwhile; the refusal is still what the user did last.
			this.status = 'error';
			this.error = errorText(refusal);
			return;
		}
		if (start > this.#accepted) {
			this.#accepted = start;
			for (const older of [...this.#channels.keys()]) if (older < start) this.#close(older);
		}
	}

	async stop(): Promise<void> {
		this.status = 'stopped';
		this.url = null;
		await invoke('preview_stop', { path: this.session.path }).catch(() => undefined);
	}

	async #store(): Promise<string | null> {
		try {
			const text = await invoke<string | null>('project_read', {
				path: this.session.path,
				rel: REQUIREMENTS_FILE
			});
			return requirementsStore(text);
		} catch {
			return null;
		}
	}

	#close(start: number): void {
		this.#channels.get(start)?.close();
		this.#channels.delete(start);
	}

	#event(message: string, start: number): void {
		// Lines come by the thousand: kept as they came, read only when drawn.
		if (typeof message === 'string' && lineForm(message)) {
			this.#line(message);
			return;
		}
		let event: unknown;
		try {
			event = JSON.parse(message);
		} catch {
			return;
		}
		if (!isObject(event)) return;
		switch (event.type) {
			case 'step':
				this.status = event.step === 'install' ? 'installing' : 'starting';
				break;
			case 'url':
				if (typeof event.url !== 'string') return;
				this.url = event.url;
				this.status = 'running';
				break;
			case 'line':
				if (typeof event.text === 'string') this.#line(message);
				break;
			case 'exit':
				this.#exit(event);
				this.#close(start);
				break;
		}
	}

	#line(message: string): void {
		this.#buffer.push(message);
		if (this.#buffer.length > MAX_LINES * 4) this.#buffer = this.#buffer.slice(-MAX_LINES);
		if (this.#drawScheduled) return;
		this.#drawScheduled = true;
		nextFrame(() => {
			this.#drawScheduled = false;
			this.#publish();
		});
	}

	#publish(): void {
		this.#buffer = this.#buffer.slice(-MAX_LINES);
		this.lines = this.#buffer.map(lineText).filter((text) => text !== null);
	}

	#exit(event: Record<string, unknown>): void {
		this.#publish();
		this.url = null;
		if (event.stopped === true) {
			this.status = 'stopped';
			return;
		}
		if (this.status === 'stopped') return;
		const code = typeof event.code === 'number' ? event.code : null;
		if (code === 0 || code === null) {
			this.status = 'stopped';
			return;
		}
		this.status = 'error';
		// A failing tool often ends with an empty line: the last line that says something is the error.
		const said = this.lines.findLast((line) => line.trim() !== '');
		this.error = said ?? `exit ${code}`;
	}
}

const previews = new Map<string, ProjectPreview>();

/** The preview of a session's project folder, the same object for the page's life. */
export function previewFor(session: PreviewSession): ProjectPreview {
	let preview = previews.get(session.path);
	if (!preview) {
		preview = new ProjectPreview(session);
		previews.set(session.path, preview);
	}
	return preview;
}

/** Stops the folder's preview, also one this page did not start (it may run since before a reload). */
export async function stopPreviewOf(path: string): Promise<void> {
	const preview = previews.get(path);
	if (preview?.active) await preview.stop();
	else await invoke('preview_stop', { path }).catch(() => undefined);
}
