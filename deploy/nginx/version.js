// The version endpoint: reads the player's form (buildType, gameVersion, isPre) and answers the
// release's version answer for it. A release folder may hold several answers; the first of
// these files that exists is answered:
//   version.<buildType>.pre.json   isPre=1 from builds of that build type
//   version.pre.json               isPre=1 from any build
//   version.<buildType>.json       builds of that build type
//   version.json                   every build
// Each file is read afresh for every request, so a packer replacing it (atomically) takes
// effect at the next request without a reload. A malformed form is answered 400 with a line
// saying what is wrong; nothing the client sends reaches a file name except a checked number.
import fs from 'fs';

const FormType = 'application/x-www-form-urlencoded';
const Fields = ['buildType', 'gameVersion', 'isPre'];

// A failure of the client's form, as opposed to one of this script or the release folder.
function formError(text) {
    const failure = new Error(text);
    failure.isFormError = true;
    return failure;
}

function decode(text) {
    try {
        return decodeURIComponent(text.replace(/\+/g, ' '));
    } catch (e) {
        throw formError('bad percent-encoding in "' + text + '"');
    }
}

function parseForm(body) {
    const form = {};
    const parts = body.split('&');
    for (let i = 0; i < parts.length; i++) {
        const part = parts[i];
        if (part === '') continue;
        const equals = part.indexOf('=');
        if (equals < 0) throw formError('"' + part + '" is not name=value');
        const name = decode(part.slice(0, equals));
        if (Fields.indexOf(name) < 0) continue;
        if (form[name] !== undefined) throw formError(name + ' is given twice');
        form[name] = decode(part.slice(equals + 1));
    }
    Fields.forEach(function (name) {
        if (form[name] === undefined) throw formError(name + ' is missing');
    });
    if (!/^(0|[1-9][0-9]{0,2})$/.test(form.buildType) || Number(form.buildType) > 255)
        throw formError('buildType "' + form.buildType + '" is not a number from 0 to 255');
    if (form.isPre !== '0' && form.isPre !== '1')
        throw formError('isPre "' + form.isPre + '" is neither 0 nor 1');
    return form;
}

function candidates(form) {
    const names = [];
    if (form.isPre === '1') names.push('version.' + form.buildType + '.pre.json', 'version.pre.json');
    names.push('version.' + form.buildType + '.json', 'version.json');
    return names;
}

// A missing answer is looked up without an exception: a thrown file error costs the script
// more than the whole rest of a request.
function readAnswer(folder, form) {
    const names = candidates(form);
    for (let i = 0; i < names.length; i++) {
        const path = folder + '/' + names[i];
        const found = fs.statSync(path, { throwIfNoEntry: false });
        if (found === undefined || !found.isFile()) continue;
        try {
            return fs.readFileSync(path, 'utf8');
        } catch (e) {
            if (e.code !== 'ENOENT') throw e;
        }
    }
    return null;
}

function refuse(r, status, text) {
    r.headersOut['Content-Type'] = 'text/plain; charset=utf-8';
    r.return(status, text + '\n');
}

function answer(r) {
    if (r.method !== 'POST') {
        r.headersOut['Allow'] = 'POST';
        return refuse(r, 405, 'the version endpoint takes a POST');
    }
    const type = (r.headersIn['Content-Type'] || '').split(';')[0].trim().toLowerCase();
    if (type !== FormType) return refuse(r, 400, 'malformed form: the body must be ' + FormType);
    let form;
    try {
        form = parseForm(r.requestText || '');
    } catch (e) {
        if (!e.isFormError) throw e;
        return refuse(r, 400, 'malformed form: ' + e.message);
    }
    const text = readAnswer(r.variables.release_folder, form);
    if (text === null) return refuse(r, 503, 'the release has no version answer');
    r.headersOut['Content-Type'] = 'application/json';
    r.headersOut['Cache-Control'] = 'no-store';
    r.return(200, text);
}

export default { answer };
