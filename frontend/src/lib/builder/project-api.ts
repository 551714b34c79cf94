// The project commands of the core, in one place. Headers carry the folder
// and the relative path percent-encoded, so any name (quotes, emoji, line
// breaks) reaches the core unchanged. Each call rejects with the core's text.
import { invoke } from '$lib/shell';

export interface ProjectCommands {
	list(): Promise<Array<[string, string]>>;
	create(company: string, name: string): Promise<string>;
	read(path: string, rel: string): Promise<string | null>;
	/** A text (written as UTF-8) or raw bytes. */
	write(path: string, rel: string, content: string | Uint8Array): Promise<void>;
	/** [file name, text] of the project's note files. */
	notes(path: string): Promise<Array<[string, string]>>;
	remove(path: string, rel: string): Promise<void>;
	trash(path: string): Promise<void>;
}

/** Every character but the unreserved ones (letters, digits, "-", "_", ".", "~") percent-encoded as UTF-8. */
export const encodeComponent = (text: string): string =>
	encodeURIComponent(text).replace(
		/[!'()*]/gu,
		(c) => `%${c.charCodeAt(0).toString(16).toUpperCase()}`
	);

const textPairs = (list: unknown): Array<[string, string]> =>
	Array.isArray(list)
		? list.filter(
				(entry): entry is [string, string] =>
					Array.isArray(entry) && typeof entry[0] === 'string' && typeof entry[1] === 'string'
			)
		: [];

export const projectCommands: ProjectCommands = {
	list: async () => textPairs(await invoke<unknown>('project_list')),
	notes: async (path) => textPairs(await invoke<unknown>('project_notes', { path })),
	create: (company, name) => invoke<string>('project_create', { company, name }),
	read: (path, rel) => invoke<string | null>('project_read', { path, rel }),
	async write(path, rel, content) {
		const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : content;
		await invoke('project_write', bytes, {
			headers: { 'x-path': encodeComponent(path), 'x-rel': encodeComponent(rel) }
		});
	},
	async remove(path, rel) {
		await invoke('project_remove', { path, rel });
	},
	async trash(path) {
		await invoke('project_trash', { path });
	}
};

/** A JSON file as the project's files are written: indented with two spaces. */
export const jsonText = (value: unknown): string => JSON.stringify(value, null, 2);
