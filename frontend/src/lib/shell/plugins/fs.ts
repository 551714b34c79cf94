// The file-system plug-in: files under the app's folders (reads), the JSON
// stores and the call recorder's files (writes). Paths are relative to
// `baseDir` when one is given, else absolute.
import { invoke } from '../invoke';

export type BaseDirectory =
	'AppData' | 'AppConfig' | 'AppLocalData' | 'AppCache' | 'AppLog' | 'Download';

export interface PathOptions {
	baseDir?: BaseDirectory;
}

export interface FileInfo {
	isFile: boolean;
	isDirectory: boolean;
	isSymlink: boolean;
	size: number;
	mtime: number;
}

export interface DirEntry {
	name: string;
	isFile: boolean;
	isDirectory: boolean;
	isSymlink: boolean;
}

export interface WriteOptions extends PathOptions {
	append?: boolean;
	/** False refuses to create a missing file (default true). */
	create?: boolean;
	/** Fails when the file already exists. */
	createNew?: boolean;
}

export interface OpenOptions extends PathOptions {
	read?: boolean;
	write?: boolean;
	append?: boolean;
	truncate?: boolean;
	create?: boolean;
	createNew?: boolean;
}

export type SeekMode = 'start' | 'current' | 'end';

const withBase = (options?: PathOptions) => (options?.baseDir ? { baseDir: options.baseDir } : {});

export const exists = (path: string, options?: PathOptions) =>
	invoke<boolean>('plugin:fs|exists', { path, ...withBase(options) });

export const stat = (path: string, options?: PathOptions) =>
	invoke<FileInfo>('plugin:fs|stat', { path, ...withBase(options) });

export const lstat = (path: string, options?: PathOptions) =>
	invoke<FileInfo>('plugin:fs|lstat', { path, ...withBase(options) });

export const readDir = (path: string, options?: PathOptions) =>
	invoke<DirEntry[]>('plugin:fs|read_dir', { path, ...withBase(options) });

export const readTextFile = (path: string, options?: PathOptions) =>
	invoke<string>('plugin:fs|read_text_file', { path, ...withBase(options) });

export const readFile = async (path: string, options?: PathOptions): Promise<Uint8Array> =>
	new Uint8Array(await invoke<ArrayBuffer>('plugin:fs|read_file', { path, ...withBase(options) }));

export const mkdir = async (path: string, options?: PathOptions & { recursive?: boolean }) =>
	void (await invoke('plugin:fs|mkdir', {
		path,
		recursive: options?.recursive ?? false,
		...withBase(options)
	}));

export const create = async (path: string, options?: PathOptions) =>
	void (await invoke('plugin:fs|create', { path, ...withBase(options) }));

export const writeTextFile = async (path: string, data: string, options?: WriteOptions) =>
	void (await invoke('plugin:fs|write_text_file', {
		path,
		data,
		append: options?.append ?? false,
		create: options?.create ?? true,
		createNew: options?.createNew ?? false,
		...withBase(options)
	}));

/** Writes bytes as a raw body: no JSON round trip for large chunks. */
export const writeFile = async (path: string, data: Uint8Array, options?: WriteOptions) => {
	const headers: Record<string, string> = { 'x-path': encodeURIComponent(path) };
	if (options?.baseDir) headers['x-base-dir'] = options.baseDir;
	if (options?.append) headers['x-append'] = 'true';
	if (options?.create === false) headers['x-create'] = 'false';
	if (options?.createNew) headers['x-create-new'] = 'true';
	await invoke('plugin:fs|write_file', data, { headers });
};

export const rename = async (oldPath: string, newPath: string, options?: PathOptions) =>
	void (await invoke('plugin:fs|rename', { oldPath, newPath, ...withBase(options) }));

export const remove = async (path: string, options?: PathOptions & { recursive?: boolean }) =>
	void (await invoke('plugin:fs|remove', {
		path,
		recursive: options?.recursive ?? false,
		...withBase(options)
	}));

/** An open file: read slices from an offset, then close. */
export class FileHandle {
	constructor(readonly rid: number) {}

	seek = (offset: number, whence: SeekMode = 'start') =>
		invoke<number>('plugin:fs|seek', { rid: this.rid, offset, whence });

	/** Up to `length` bytes; fewer at the end of the file, none past it. */
	read = async (length: number): Promise<Uint8Array> =>
		new Uint8Array(await invoke<ArrayBuffer>('plugin:fs|read', { rid: this.rid, len: length }));

	stat = () => invoke<FileInfo>('plugin:fs|fstat', { rid: this.rid });

	close = async () => void (await invoke('plugin:resources|close', { rid: this.rid }));
}

export const open = async (path: string, options?: OpenOptions): Promise<FileHandle> => {
	const { baseDir, ...modes } = options ?? {};
	const { rid } = await invoke<{ rid: number }>('plugin:fs|open', {
		path,
		...modes,
		...withBase({ baseDir })
	});
	return new FileHandle(rid);
};
