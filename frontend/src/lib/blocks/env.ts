// What block views need from outside the page: the block requests and the
// native commands. The module screen puts one `BlocksEnv` into the component
// context; the app uses the real one, the "/preview" page a sample one.
import { getContext, setContext } from 'svelte';
import type { FileLike } from '$lib/api/customer-api';

export interface BlocksApi {
	get(co: string, inst: string, block: string): Promise<unknown>;
	create(
		co: string,
		inst: string,
		block: string,
		data: unknown,
		position?: number
	): Promise<unknown>;
	update(co: string, inst: string, block: string, item: string, patch: unknown): Promise<unknown>;
	remove(co: string, inst: string, block: string, item: string): Promise<void>;
	upload(
		co: string,
		inst: string,
		block: string,
		file: FileLike,
		folder?: string | null,
		teamOnly?: boolean,
		original?: boolean
	): Promise<unknown>;
	replace(
		co: string,
		inst: string,
		block: string,
		item: string,
		file: FileLike,
		keepVersion?: boolean,
		original?: boolean
	): Promise<unknown>;
	download(
		co: string,
		inst: string,
		block: string,
		item: string,
		version?: number
	): Promise<Uint8Array>;
	automations(co: string, inst: string, block: string): Promise<unknown>;
	comment(co: string, inst: string, block: string, item: string, text: string): Promise<unknown>;
	/** E-mails the client (questions: no body; reports: {period}). */
	notify(co: string, inst: string, block: string, body?: unknown): Promise<unknown>;
	/** The staff's public team key, or null when none exists yet. */
	teamKey(): Promise<unknown>;
	/** Uploads a file of a question's answer (after image preparation); answers {id, name, block}. */
	uploadAnswerFile(
		co: string,
		inst: string,
		block: string,
		item: string,
		file: FileLike
	): Promise<unknown>;
}

/** What a header probe of a web page answers. */
export interface ProbeAnswer {
	status: number;
	headers: Headers;
}

export interface ArchiveStatus {
	supported: boolean;
	version: string | null;
	modelsReady: boolean;
}

export interface BlocksPlatform {
	/** Saves bytes into the Downloads folder under a safe name; answers the saved path (null outside the app). */
	saveDownload(bytes: Uint8Array, name: string): Promise<string | null>;
	reveal(path: string): Promise<void>;
	/** Opens a saved file with its application (a file that could run is revealed instead). */
	openPath(path: string): Promise<void>;
	openUrl(url: string): Promise<void>;
	archiveStatus(): Promise<ArchiveStatus>;
	addToArchive(bytes: Uint8Array, name: string, tags: string[], language: string): Promise<void>;
	prepareImage(co: string, file: FileLike, skip: boolean): Promise<FileLike>;
	/** A failure of a block view, for the error reporter. */
	reportError(message: string, stack?: string): void;
	copyText(text: string): Promise<void>;
	/** A request for a page's status and headers through the shell's HTTP client (no body read). */
	probe(url: string, method: 'HEAD' | 'GET'): Promise<ProbeAnswer>;
}

export interface BlocksEnv {
	api: BlocksApi;
	platform: BlocksPlatform;
}

const KEY = Symbol('blocks-env');

export const provideBlocksEnv = (env: BlocksEnv): BlocksEnv => setContext(KEY, env);
export const blocksEnv = (): BlocksEnv => getContext<BlocksEnv>(KEY);

export const errorText = (error: unknown): string =>
	error instanceof Error ? error.message : String(error);
