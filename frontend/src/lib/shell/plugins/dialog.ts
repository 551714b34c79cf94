// The dialog plug-in: the open dialog. A folder picked here joins the
// file-system scope for the rest of the run (the folder and its direct entries).
import { invoke } from '../invoke';

export interface OpenDialogOptions {
	directory?: boolean;
	title?: string;
	defaultPath?: string;
}

/** The picked path, or null when the user cancelled. */
export const open = (options: OpenDialogOptions = {}) =>
	invoke<string | null>('plugin:dialog|open', { ...options, multiple: false });

export interface FileFilter {
	name: string;
	/** Without dots; matched in any letter case. */
	extensions: string[];
}

export interface OpenFilesOptions {
	title?: string;
	defaultPath?: string;
	filters?: FileFilter[];
}

/** Several picked files, or null when the user cancelled. */
export const openFiles = (options: OpenFilesOptions = {}) =>
	invoke<string[] | null>('plugin:dialog|open', { ...options, directory: false, multiple: true });
