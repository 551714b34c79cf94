// The icon of each file kind.
import type { Component } from 'svelte';
import FileArchive from '@lucide/svelte/icons/file-archive';
import FileAudio from '@lucide/svelte/icons/file-music';
import FileImage from '@lucide/svelte/icons/file-image';
import FileSpreadsheet from '@lucide/svelte/icons/file-spreadsheet';
import FileText from '@lucide/svelte/icons/file-text';
import FileVideo from '@lucide/svelte/icons/file-play';
import File from '@lucide/svelte/icons/file';
import type { FileKind } from './files';

export const KIND_ICONS: Record<FileKind, Component> = {
	image: FileImage,
	video: FileVideo,
	audio: FileAudio,
	archive: FileArchive,
	sheet: FileSpreadsheet,
	text: FileText,
	other: File
};
