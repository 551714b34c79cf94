// The archive API object: every native archive command, the engine's HTTP
// paths through `archivio_api`, and the module's terms on the product's API.
// Engine paths carry ids as one encoded segment; a native refusal rejects with
// the core's text, a product API failure with the server's message.
import type { RequestInitLike } from '$lib/api/request';
import { jsonBody, seg } from '$lib/api/request';
import { CHANNEL_GRACE_MS } from '$lib/claude/client';
import { parseStreamLine } from '$lib/claude/stream';
import type { ClaudeEvent } from '$lib/claude/types';
import { Channel, invoke as shellInvoke, type InvokeArgs, type InvokeOptions } from '$lib/shell';
import {
	readAddResults,
	readDocuments,
	readHits,
	readNotebook,
	readProgress,
	readStatus,
	readSynced,
	readTerms,
	readTicket,
	readViewer,
	type AddResult,
	type ArchiveDocument,
	type ArchiveStatus,
	type Progress,
	type SearchHit,
	type ViewerRecord
} from './records';

export type Invoke = <T = unknown>(
	cmd: string,
	args?: InvokeArgs,
	options?: InvokeOptions
) => Promise<T>;
export type ApiRequest = (path: string, init?: RequestInitLike) => Promise<Response>;

/** What `archivio_chat` runs: the prompt, the model and the conversation's anonymisation. */
export interface ChatRun {
	text: string;
	model: string;
	conversation: string;
	anonymize: boolean;
	terms: string[];
}

export interface Revealed {
	text: string;
	hidden: number;
}

type Method = 'GET' | 'POST' | 'DELETE';

/** A value channel that hands each message to `listener`; closed once the command settles. */
async function withChannel<T>(
	listener: (message: unknown) => void,
	call: (channel: Channel<unknown>) => Promise<T>
): Promise<T> {
	const channel = new Channel<unknown>((message) => {
		try {
			listener(message);
		} catch (error) {
			console.error('archivio: a channel listener failed', error);
		}
	});
	try {
		return await call(channel);
	} finally {
		channel.close();
	}
}

export function createArchiveApi(invoke: Invoke = shellInvoke, request?: ApiRequest) {
	const engine = <T = unknown>(method: Method, path: string, body: unknown = null) =>
		invoke<T>('archivio_api', { method, path, body });
	const progress = (cmd: string) => (onProgress: (p: Progress) => void) =>
		withChannel(
			(m) => onProgress(readProgress(m)),
			(channel) => invoke(cmd, { onProgress: channel })
		).then(() => undefined);
	const product = () => {
		if (!request) throw new Error('the archive API has no product API request function');
		return request;
	};
	const termsPath = (company: string, instance: string) =>
		`/archivio/${seg(company)}/${seg(instance)}/terms`;

	return {
		status: async (): Promise<ArchiveStatus> => readStatus(await invoke('archivio_status')),
		install: progress('archivio_install'),
		start: async (language: string) => void (await invoke('archivio_start', { language })),
		installLocal: progress('archivio_install_local'),
		useLocal: async (on: boolean) => void (await invoke('archivio_use_local', { on })),
		useSync: async (on: boolean) => void (await invoke('archivio_use_sync', { on })),
		syncState: async (): Promise<number> => readSynced(await engine('GET', '/api/sync')),
		syncInvite: async (): Promise<string> => readTicket(await engine('POST', '/api/sync/invite')),
		syncJoin: async (ticket: string) => void (await engine('POST', '/api/sync/join', { ticket })),
		localChat: (
			notebook: string,
			question: string,
			chat: string | null,
			onEvent: (message: unknown) => void
		) =>
			withChannel(onEvent, (channel) =>
				invoke('archivio_local_chat', { notebook, question, chat, onEvent: channel })
			).then(() => undefined),
		localChatStop: async () => void (await invoke('archivio_local_chat_stop')),
		installAudio: progress('archivio_install_audio'),
		stop: async () => void (await invoke('archivio_stop')),
		remove: async (data: boolean) => void (await invoke('archivio_remove', { data })),
		notebooks: async (): Promise<string | null> =>
			readNotebook(await engine('GET', '/api/notebooks')),
		documents: async (notebook: string): Promise<ArchiveDocument[]> =>
			readDocuments(await engine('GET', `/api/notebooks/${seg(notebook)}/documents`)),
		add: async (notebook: string, paths: string[]): Promise<AddResult[]> =>
			readAddResults(await engine('POST', `/api/notebooks/${seg(notebook)}/paths`, { paths })),
		viewer: async (id: string): Promise<ViewerRecord> =>
			readViewer(await engine('GET', `/api/documents/${seg(id)}/viewer`)),
		file: async (id: string): Promise<Uint8Array> => {
			const answer = await invoke<unknown>('archivio_file', { id });
			if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
			if (answer instanceof Uint8Array) return answer;
			return new Uint8Array();
		},
		text: async (id: string): Promise<string> => {
			const answer = await engine<unknown>('GET', `/api/documents/${seg(id)}/text`);
			const value =
				typeof answer === 'object' && answer !== null ? (answer as { text?: unknown }).text : null;
			return typeof value === 'string' ? value : '';
		},
		search: async (notebook: string, q: string): Promise<SearchHit[]> =>
			readHits(
				await engine(
					'GET',
					`/api/search?mode=keyword&notebook_id=${encodeURIComponent(notebook)}&q=${encodeURIComponent(q)}`
				)
			),
		remove_document: async (id: string) =>
			void (await engine('DELETE', `/api/documents/${seg(id)}`)),
		addLink: async (notebook: string, url: string) =>
			void (await engine('POST', `/api/notebooks/${seg(notebook)}/links`, { url })),
		autotag: async (
			document: string,
			language: string,
			keep: string[] = [],
			terms: string[] = []
		): Promise<boolean> =>
			(await invoke<unknown>('archivio_autotag', { document, language, keep, terms })) === true,
		autotagStop: async () => void (await invoke('archivio_autotag_stop')),
		addFile: async (bytes: Uint8Array, name: string, tags: string[], language: string) =>
			void (await invoke('archivio_add_file', bytes, {
				headers: {
					'x-file-name': encodeURIComponent(name),
					'x-tags': encodeURIComponent(JSON.stringify(tags)),
					'x-language': language
				}
			})),
		reveal: async (conversation: string, text: string): Promise<Revealed> => {
			const answer = await invoke<unknown>('archivio_reveal', { conversation, text });
			const v = (typeof answer === 'object' && answer !== null ? answer : {}) as Record<
				string,
				unknown
			>;
			if (typeof v.text !== 'string') throw 'archivio: the reveal answered no text';
			return {
				text: v.text,
				hidden: typeof v.hidden === 'number' && v.hidden > 0 ? v.hidden : 0
			};
		},
		forget: async (conversation: string) =>
			void (await invoke('archivio_forget', { conversation })),
		terms: async (company: string, instance: string): Promise<string[]> =>
			readTerms(await (await product()(termsPath(company, instance))).json()),
		setTerms: async (company: string, instance: string, terms: string[]): Promise<string[]> =>
			readTerms(
				await (
					await product()(termsPath(company, instance), { method: 'PUT', ...jsonBody({ terms }) })
				).json()
			),
		/**
		 * Starts a Claude question; each stream line on the text channel becomes
		 * events through the stream parser. Answers the run id.
		 */
		ask: async (run: ChatRun, onEvent: (event: ClaudeEvent) => void): Promise<number> => {
			const channel = new Channel<string>();
			let closing = false;
			channel.onmessage = (message) => {
				for (const event of parseStreamLine(message)) {
					// Error lines may trail the exit for a moment.
					if (event.kind === 'exit' && !closing) {
						closing = true;
						setTimeout(() => channel.close(), CHANNEL_GRACE_MS);
					}
					try {
						onEvent(event);
					} catch (error) {
						console.error('archivio: a question listener failed', error);
					}
				}
			};
			try {
				return await invoke<number>('archivio_chat', { run, onEvent: channel });
			} catch (refusal) {
				channel.close();
				throw refusal;
			}
		}
	};
}

export type ArchiveApi = ReturnType<typeof createArchiveApi>;
